// The page's entry: installs the bridge, exposes it to the browser tests, and renders the application.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { call, on } from './bridge';

declare global {
  interface Window {
    // The end-to-end tests drive the real back end through the page's own client. The page holds the token
    // anyway, so this hands a script in the page nothing it could not already reach.
    __kelmiraTest?: { call: typeof call; on: typeof on };
  }
}

window.__kelmiraTest = { call, on };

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
