// What changed?: save a named comparison point of installed apps and sign-in programs, then compare one
// with the PC as it is now. A comparison changes nothing; its findings are clues.
import { useCallback, useEffect, useState } from 'react';
import { call } from '../bridge';
import { errorText, formatDate } from '../format';
import type { BaselineDelta, BaselineSnapshot } from '../records';
import { ActionButton } from '../shared/ActionButton';
import { useBusyAction } from '../shared/useBusyAction';
import { useLatest } from '../shared/useLatest';
import { useServices, type PageProps } from '../shell/services';
import {
  CopiedNotice,
  NoChangesText,
  NotCapturedText,
  categories,
  comparisonText,
  countLine,
  keepSelection,
  optionText,
  snapshotName,
  storageRows,
} from './baselineLogic';
import './baseline.css';

const Load = 'Load snapshots';
const Refresh = 'Refresh snapshots';
const Save = 'Save snapshot';
const Compare = 'Compare snapshot';

export default function BaselinePage({ onBusy, onChanged }: PageProps) {
  const { notify, copyText } = useServices();
  const action = useBusyAction(onBusy);
  const begin = useLatest();
  const [baselines, setBaselines] = useState<BaselineSnapshot[]>([]);
  const [selected, setSelected] = useState('');
  const [name, setName] = useState('');
  const [error, setError] = useState('');
  const [delta, setDelta] = useState<BaselineDelta | null>(null);
  const busy = action.busy;

  const { run: runAction, current } = action;
  // One action at a time: a request while another runs is ignored, and a failure shows as the error line.
  const run = useCallback(
    (label: string, work: () => Promise<unknown>) => {
      if (current() !== '') return;
      setError('');
      void runAction(label, work, (failure) => setError(`${label} failed: ${errorText(failure)}`));
    },
    [runAction, current],
  );

  const reload = useCallback(
    async (select?: string) => {
      const fresh = begin();
      const list = (await call('ListBaselines')) ?? [];
      if (!fresh()) return;
      setBaselines(list);
      setSelected((previous) => keepSelection(list, select ?? previous));
    },
    [begin],
  );

  useEffect(() => {
    run(Load, () => reload());
  }, [run, reload]);

  function save() {
    run(Save, async () => {
      const saved = await call('CreateBaseline', snapshotName(name));
      await reload(saved.id);
      setName('');
      setDelta(null);
      notify(`Saved ${saved.label}.`);
      onChanged();
    });
  }

  function compare() {
    const id = selected;
    if (id === '') return;
    run(Compare, async () => {
      const result = await call('CompareWithBaseline', id);
      setDelta(result);
    });
  }

  async function copyComparison(shown: BaselineDelta) {
    try {
      await copyText(comparisonText(shown));
      notify(CopiedNotice);
    } catch (failure) {
      setError(`Could not copy comparison: ${errorText(failure)}`);
    }
  }

  return (
    <div className="baseline-page">
      <section className="panel baseline-strip">
        <div className="panel-head">
          <div>
            <h2>Compare a known setup with today</h2>
            <p className="sub">
              Remember installed apps and startup entries, then see what changed. Findings are clues, not confirmed
              causes. A snapshot cannot restore your PC.
            </p>
          </div>
          <ActionButton className="btn" busy={busy} onClick={() => run(Refresh, () => reload())}>
            Refresh snapshots
          </ActionButton>
        </div>
      </section>

      {error !== '' && (
        <p className="error-block" role="alert">
          {error}
        </p>
      )}

      <section className="panel" aria-labelledby="baseline-save-title">
        <h2 id="baseline-save-title">Save a comparison point</h2>
        <p className="sub">Use a name that helps you remember the configuration.</p>
        <div className="row baseline-save">
          <input
            className="input"
            type="text"
            aria-label="Comparison snapshot name"
            placeholder="e.g. Before installing a new game"
            maxLength={100}
            value={name}
            disabled={busy}
            onChange={(event) => setName(event.target.value)}
          />
          <ActionButton className="btn primary" busy={busy} onClick={save}>
            {action.label === Save ? 'Saving…' : 'Save snapshot'}
          </ActionButton>
        </div>
      </section>

      <section className="panel" aria-labelledby="baseline-choose-title">
        <h2 id="baseline-choose-title">Choose a saved snapshot</h2>
        <p className="sub">{countLine(baselines.length)}</p>
        {baselines.length > 0 ? (
          <div className="row baseline-choose">
            <select
              className="select"
              aria-label="Comparison snapshot"
              value={selected}
              onChange={(event) => {
                setSelected(event.target.value);
                setDelta(null);
              }}
            >
              {baselines.map((baseline) => (
                <option key={baseline.id} value={baseline.id}>
                  {optionText(baseline)}
                </option>
              ))}
            </select>
            <ActionButton className="btn primary" busy={busy} disabled={selected === ''} onClick={compare}>
              {action.label === Compare ? 'Comparing…' : 'Compare with this PC'}
            </ActionButton>
          </div>
        ) : (
          <p className="muted">{busy ? 'Reading saved snapshots…' : 'Save a snapshot to start comparing changes.'}</p>
        )}
      </section>

      {delta && <Comparison delta={delta} busy={busy} onCopy={() => void copyComparison(delta)} />}
    </div>
  );
}

function Comparison({ delta, busy, onCopy }: { delta: BaselineDelta; busy: boolean; onCopy(): void }) {
  const shown = categories(delta);
  const storage = storageRows(delta);
  return (
    <section className="panel baseline-comparison" aria-label="Configuration comparison">
      <div className="panel-head">
        <div>
          <h2>{delta.baselineLabel}</h2>
          <p className="sub">
            {formatDate(delta.baselineDate)} → {formatDate(delta.currentDate)}
          </p>
        </div>
        <ActionButton className="btn" busy={busy} onClick={onCopy}>
          Copy comparison
        </ActionButton>
      </div>
      <div className="figures">
        {shown.map((category) => (
          <div className="figure" key={category.title}>
            <div className="value">{category.notCaptured ? '—' : category.rows.length}</div>
            <div className="label">{category.title}</div>
          </div>
        ))}
      </div>
      {shown.map((category) => (
        <details key={category.title} className="baseline-category" open={category.rows.length > 0}>
          <summary>
            {category.title} ({category.rows.length})
          </summary>
          {category.notCaptured ? (
            <p className="muted">{NotCapturedText}</p>
          ) : category.rows.length > 0 ? (
            <ul>
              {category.rows.map((row, index) => (
                <li key={index}>{row}</li>
              ))}
            </ul>
          ) : (
            <p className="muted">{NoChangesText}</p>
          )}
        </details>
      ))}
      {storage.length > 0 && (
        <details className="baseline-category">
          <summary>Reported storage changes ({storage.length})</summary>
          <ul>
            {storage.map((row, index) => (
              <li key={index}>{row}</li>
            ))}
          </ul>
        </details>
      )}
      {(delta.investigationLeads ?? []).map((lead, index) => (
        <div className="note baseline-lead" key={index}>
          <p>
            {lead.summary} · <strong>{lead.confidence}</strong>
          </p>
          <p>{lead.description}</p>
        </div>
      ))}
      <p className="muted baseline-footnote">
        A change does not establish the cause of a problem. No Windows setting is changed by comparison.
      </p>
    </section>
  );
}
