// What a tool that this version does not have yet shows in its place: the frame and brief stay, and the
// page says plainly that the tool is missing instead of showing controls that do nothing.
import { pageInfo, type PageId } from './navigation';

const Ready: PageId[] = ['cleanup', 'updates', 'history', 'settings'];

export function Unavailable({ page, navigate }: { page: PageId; navigate(id: PageId): void }) {
  const info = pageInfo(page);
  return (
    <section className="panel unavailable" aria-labelledby="unavailable-title">
      <h2 id="unavailable-title">{info.title} is not available in this version yet.</h2>
      <p className="sub">This tool will arrive in a later version of Kelmira. Nothing on this page changes your PC.</p>
      <div className="unavailable-ready">
        <p className="muted">Ready to use now:</p>
        <div className="row">
          {Ready.map((id) => (
            <button key={id} type="button" className="btn" onClick={() => navigate(id)}>
              {pageInfo(id).title}
            </button>
          ))}
        </div>
      </div>
    </section>
  );
}
