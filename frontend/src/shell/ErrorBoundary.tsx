// A page that throws while rendering takes down only the content area, with a way back.
import { Component, type ReactNode } from 'react';

interface State {
  failed: boolean;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error('a view failed to render', error);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="display-failure" role="alert">
        <h2>This view could not be displayed.</h2>
        <p className="sub">Your saved settings and recovery files remain on disk. Reload Kelmira to try again.</p>
        <button type="button" className="btn primary" onClick={() => window.location.reload()}>
          Reload app
        </button>
      </div>
    );
  }
}
