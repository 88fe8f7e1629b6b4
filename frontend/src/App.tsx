// The application's root view: the shell, guarded so that even a fault in the frame leaves a way back.
import { ErrorBoundary } from './shell/ErrorBoundary';
import { Shell } from './shell/Shell';
import './styles.css';
import './shared/shared.css';
import './shell/shell.css';

export function App() {
  return (
    <ErrorBoundary>
      <Shell />
    </ErrorBoundary>
  );
}
