// How a tool works and what to know first, above every page but Home.
import type { ToolBrief as Brief } from './navigation';

export function ToolBrief({ brief }: { brief: Brief }) {
  return (
    <section className="brief" aria-label="About this tool">
      <div className="brief-block">
        <div className="brief-label">HOW IT WORKS</div>
        <h2 className="brief-heading">{brief.heading}</h2>
        <p>{brief.howItWorks}</p>
      </div>
      <div className="brief-block brief-caution">
        <div className="brief-label">BEFORE YOU CONTINUE</div>
        <p>{brief.beforeYouContinue}</p>
      </div>
    </section>
  );
}
