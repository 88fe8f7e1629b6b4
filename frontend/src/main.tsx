// The page's entry: installs the bridge and renders the application. The browser tests speak the bridge's
// protocol themselves; the page carries no hook for them.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { on } from './bridge';

// In a browser window (the loopback transport) the back end learns that the window closed when the page's
// event stream ends, so the page keeps one stream open for as long as it is loaded. The program's own window
// needs none.
if (!window.webkit?.messageHandlers?.kelmira) {
  on('update:progress', () => {});
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
