// Settings: edits a draft of the saved settings and saves it as a whole. Appearance, protected folders,
// game RAM defaults, launch and storage preferences, the recovery review age, a reset, and a copy-and-paste
// transfer of seven preferences between installations.
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { call } from '../bridge';
import { errorText } from '../format';
import type { AppSettings } from '../records';
import { ActionButton } from '../shared/ActionButton';
import { RadioGroup } from '../shared/RadioGroup';
import { useBusyAction } from '../shared/useBusyAction';
import { useFocusTarget } from '../shared/useFocusTarget';
import { useServices, type PageProps } from '../shell/services';
import {
  AccentChoices,
  PersonalFolderCount,
  RetentionChoices,
  TargetChoices,
  ThemeChoices,
  ThresholdChoices,
  applyImport,
  checkNewFolder,
  choicesWith,
  draftOf,
  folderList,
  importReview,
  isDirty,
  parseImport,
  rebaseDraft,
  retentionLabel,
  settingsFrom,
  shownTarget,
  shownThreshold,
  targetLabel,
  thresholdLabel,
  transferRecord,
  type TransferPreferences,
} from './settingsLogic';
import './settings.css';

const ResetQuestion =
  'Reset appearance and Kelmira preferences?\n\nYour protected folders, cleanup selections, pinned tools, ' +
  'saved game setups, Windows feature backups, service backups and recovery files will be kept.';

type SwitchKey =
  | 'checkForUpdatesOnStartup'
  | 'startAsAdminByDefault'
  | 'showHiddenFolders'
  | 'showSystemFolders';

const Switches: readonly { key: SwitchKey; title: string; text: string }[] = [
  {
    key: 'checkForUpdatesOnStartup',
    title: 'Check for app updates on launch',
    text: 'Contacts Windows Package Manager when Kelmira starts. Installs nothing automatically.',
  },
  {
    key: 'startAsAdminByDefault',
    title: 'Request administrator access on launch',
    text:
      'Windows may show a UAC prompt each time. Standard access is enough for viewing information and many ' +
      'preferences.',
  },
  {
    key: 'showHiddenFolders',
    title: 'Show hidden folders in storage',
    text: 'Includes folders such as AppData in the storage explorer.',
  },
  {
    key: 'showSystemFolders',
    title: 'Show protected system folders in storage',
    text: 'Makes system folders visible for inspection. It does not authorize deleting them.',
  },
];

export default function SettingsPage(props: PageProps) {
  const services = useServices();
  const saved = props.settings;

  // The draft follows the shell: whenever it passes a new settings record (after a save, a reset, a retry
  // or a fresh read on entering the page), the draft starts over from it, keeping what the user changed
  // before it arrived. Adjusting during render avoids a frame in which the draft and the saved record
  // disagree.
  const [source, setSource] = useState(saved);
  const [working, setWorking] = useState(() => draftOf(saved));
  if (source !== saved) {
    setSource(saved);
    setWorking(rebaseDraft(working, source, saved));
  }

  const action = useBusyAction(props.onBusy);
  const saving = action.label === 'Saving';
  const retrying = action.label === 'Retrying';
  const [error, setError] = useState('');
  const [folderText, setFolderText] = useState('');
  const [folderError, setFolderError] = useState('');
  const [importText, setImportText] = useState('');
  const [importError, setImportError] = useState('');
  const [review, setReview] = useState<TransferPreferences | null>(null);
  const [retryError, setRetryError] = useState('');

  const errorRef = useRef<HTMLDivElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);
  const saveButton = useRef<HTMLButtonElement>(null);
  const saveStatus = useRef<HTMLParagraphElement>(null);
  const focusNext = useFocusTarget();

  const dirty = isDirty(working, saved);

  // The shell may hand a new callback on every render; only the flag decides when to report.
  const onDirty = useRef(props.onDirty);
  useEffect(() => {
    onDirty.current = props.onDirty;
  });
  useEffect(() => {
    onDirty.current(dirty);
  }, [dirty]);

  // The error line sits above the form, out of view when Save is pressed at the bottom of the page.
  useEffect(() => {
    if (error) errorRef.current?.scrollIntoView({ block: 'nearest' });
  }, [error]);

  const ids = {
    background: useId(),
    backgroundHint: useId(),
    accent: useId(),
    folder: useId(),
    threshold: useId(),
    thresholdHint: useId(),
    target: useId(),
    targetHint: useId(),
    retention: useId(),
    retentionHint: useId(),
    importText: useId(),
    folderError: useId(),
    importError: useId(),
  };

  async function openConfigFolder() {
    try {
      await call('OpenConfigFolder');
    } catch (failure) {
      services.notify('Could not open folder: ' + errorText(failure));
    }
  }

  function retry() {
    void action.run(
      'Retrying',
      async () => {
        setRetryError('');
        const fresh = settingsFrom(await call('GetSettings'));
        setWorking(draftOf(fresh));
        props.onSaved(fresh);
      },
      (failure) => setRetryError('Could not read settings: ' + errorText(failure)),
    );
  }

  if (saved === null || working === null) {
    return (
      <div className="settings-page">
        <section className="panel settings-unreadable" aria-labelledby="settings-unreadable-title">
          <h2 id="settings-unreadable-title">Settings could not be loaded</h2>
          <p className="sub">
            Kelmira will not overwrite an unreadable settings file. Check the local configuration folder, then
            reopen the app if the file needs repair.
          </p>
          {props.settingsError !== '' && <div className="error-block">{props.settingsError}</div>}
          {retryError !== '' && (
            <div className="error-block" role="alert">
              {retryError}
            </div>
          )}
          <div className="row">
            <ActionButton className="btn primary" onClick={retry} busy={retrying}>
              Retry
            </ActionButton>
            <button type="button" className="btn" onClick={openConfigFolder}>
              Open config folder
            </button>
          </div>
        </section>
      </div>
    );
  }

  const draft = working;
  const savedSettings: AppSettings = saved;
  const folders = folderList(draft);

  function edit(change: Partial<AppSettings>) {
    setWorking({ ...draft, ...change });
  }

  // Save and reset share their ending: the record the back end now holds becomes the draft and goes to the
  // shell, which applies its theme and accent.
  function store(change: () => Promise<unknown>, done: string) {
    return action.run(
      'Saving',
      async () => {
        setError('');
        await change();
        const fresh = settingsFrom(await call('GetSettings'));
        setWorking(draftOf(fresh));
        props.onSaved(fresh);
        services.notify(done);
      },
      (failure) => setError('Could not save preferences: ' + errorText(failure)),
    );
  }

  // Saved or discarded, nothing is left to save: Save and Discard are disabled under the focus, and the
  // line that says so takes it.
  async function save() {
    if (!dirty) return;
    await store(() => call('SaveSettings', draft), 'Preferences saved.');
    focusNext(() => (saveButton.current?.disabled ? saveStatus.current : saveButton.current));
  }

  async function reset() {
    if (action.current() !== '') return;
    if (!(await services.ask(ResetQuestion))) return;
    await store(
      () => call('ResetSettingsToDefault'),
      'Kelmira preferences reset. Protected folders, saved selections, setups and recovery data were kept.',
    );
  }

  function discard() {
    setWorking(draftOf(savedSettings));
    setError('');
    setFolderError('');
    focusNext(() => saveStatus.current);
  }

  function addFolder() {
    const check = checkNewFolder(folderText, folders);
    if (check.kind === 'empty') return;
    if (check.kind === 'refused') {
      setFolderError(check.message);
      return;
    }
    edit({ protectedFolders: [...folders, check.path] });
    setFolderText('');
    setFolderError('');
  }

  function removeFolder(index: number) {
    edit({ protectedFolders: folders.filter((_, at) => at !== index) });
    // The pressed button disappears with its row; keep keyboard focus inside the section.
    folderInput.current?.focus();
  }

  // A refused clipboard is told on the page, in the error line (scrolled into view), not as a notice.
  async function copyPreferences() {
    setError('');
    try {
      await services.copyText(transferRecord(savedSettings));
      services.notify('Preference export copied. Personal paths and automation are excluded.');
    } catch (failure) {
      setError(errorText(failure));
    }
  }

  function reviewImport() {
    const result = parseImport(importText);
    if (result.ok) {
      setReview(result.preferences);
      setImportError('');
    } else {
      setReview(null);
      setImportError(result.error);
    }
  }

  function takeImport() {
    if (review === null) return;
    setWorking(applyImport(draft, review));
    setReview(null);
    setImportText('');
    services.notify('Imported choices added to your draft. Review and save preferences.');
    // The pressed button leaves with the review; saving is the next step.
    focusNext(() => saveButton.current);
  }

  const threshold = shownThreshold(draft.gameMemoryThreshold);
  const target = shownTarget(draft.memoryTargetMB);
  const reviewLines = review ? importReview(review) : null;

  return (
    <div className="settings-page">
      <section className="settings-about" aria-labelledby="settings-about-title">
        <h2 id="settings-about-title">Kelmira 1.0.0-beta.17 · Public beta</h2>
        <p>
          Windows x64 preview build. Features and hardware support are still being tested. Review maintenance
          actions before applying them and keep backups of important files.
        </p>
        <p className="muted">
          This build is unsigned. Release notes, usage terms and third-party notices are included in the beta
          download. Bug reports should include this version, your Windows version, steps to reproduce and the
          exact error. Remove personal file paths and account information before sharing reports.
        </p>
      </section>

      {error !== '' && (
        <div className="error-block" role="alert" ref={errorRef}>
          {error}
        </div>
      )}

      <Section
        title="Appearance"
        sub="Choose a comfortable background and accent. Changes take effect when saved."
      >
        <Field
          title={<span id={ids.background}>Background</span>}
          hint={<span id={ids.backgroundHint}>Both themes keep the interface dark.</span>}
        >
          <RadioGroup
            labelledBy={ids.background}
            describedBy={ids.backgroundHint}
            choices={ThemeChoices}
            value={draft.theme}
            disabled={saving}
            onChange={(theme) => edit({ theme })}
          />
        </Field>
        <Field title={<span id={ids.accent}>Accent colour</span>}>
          <RadioGroup
            className="settings-accents"
            buttonClassName="settings-accent"
            labelledBy={ids.accent}
            choices={AccentChoices.map((choice) => ({
              value: choice.id,
              label: choice.label,
              content: (
                <>
                  <span
                    className="settings-swatch"
                    aria-hidden="true"
                    style={{ background: choice.swatch }}
                  />
                  <span aria-hidden="true">{choice.label}</span>
                </>
              ),
            }))}
            value={draft.accentColor}
            disabled={saving}
            onChange={(accentColor) => edit({ accentColor })}
          />
        </Field>
      </Section>

      <Section
        title="Protected folders"
        sub="Cleanup excludes these folders and any parent folder that would contain them."
      >
        {folders.length === 0 ? (
          <p className="muted settings-folders-empty">No protected folders yet.</p>
        ) : (
          <ul className="settings-folders">
            {folders.map((path, index) => (
              <li key={`${index}:${path}`} className="settings-folder">
                <span className="path">{path}</span>
                {index < PersonalFolderCount ? (
                  <span className="badge">Personal folder</span>
                ) : (
                  <button
                    type="button"
                    className="btn small ghost"
                    aria-label={'Remove protection for ' + path}
                    disabled={saving}
                    onClick={() => removeFolder(index)}
                  >
                    Remove
                  </button>
                )}
              </li>
            ))}
          </ul>
        )}
        <div className="settings-add">
          <label htmlFor={ids.folder} className="settings-label">
            New protected folder
          </label>
          <div className="row settings-add-row">
            <input
              id={ids.folder}
              ref={folderInput}
              className="input settings-add-input"
              type="text"
              spellCheck={false}
              autoComplete="off"
              placeholder="Full path, e.g. D:\Projects"
              value={folderText}
              disabled={saving}
              aria-invalid={folderError !== ''}
              aria-describedby={folderError !== '' ? ids.folderError : undefined}
              onChange={(event) => {
                setFolderText(event.target.value);
                setFolderError('');
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  addFolder();
                }
              }}
            />
            <button type="button" className="btn" disabled={saving} onClick={addFolder}>
              Add folder
            </button>
          </div>
          {folderError !== '' && (
            <p className="settings-field-error" role="alert" id={ids.folderError}>
              {folderError}
            </p>
          )}
        </div>
        <p className="note">
          Windows personal folders are resolved from your account, including redirected locations. Their
          protection cannot be removed here.
        </p>
      </Section>

      <Section
        title="Game RAM defaults"
        sub="Starting values for Gaming centre. Saving defaults does not enable automatic trimming."
      >
        <Field
          title={<label htmlFor={ids.threshold}>Memory pressure threshold</label>}
          hint={
            <span id={ids.thresholdHint}>
              Automatic trimming checks this at game start. 85% is the default.
            </span>
          }
        >
          <select
            id={ids.threshold}
            className="select settings-select"
            aria-describedby={ids.thresholdHint}
            value={String(threshold)}
            disabled={saving}
            onChange={(event) => edit({ gameMemoryThreshold: Number(event.target.value) })}
          >
            {choicesWith(ThresholdChoices, threshold).map((value) => (
              <option key={value} value={String(value)}>
                {thresholdLabel(value)}
              </option>
            ))}
          </select>
        </Field>
        <Field
          title={<label htmlFor={ids.target}>Observed reduction target</label>}
          hint={
            <span id={ids.targetHint}>
              Stops between processes. Actual results can exceed or fall short of the target.
            </span>
          }
        >
          <select
            id={ids.target}
            className="select settings-select"
            aria-describedby={ids.targetHint}
            value={String(target)}
            disabled={saving}
            onChange={(event) => edit({ memoryTargetMB: Number(event.target.value) })}
          >
            {choicesWith(TargetChoices, target).map((value) => (
              <option key={value} value={String(value)}>
                {targetLabel(value)}
              </option>
            ))}
          </select>
        </Field>
      </Section>

      <Section title="App preferences">
        <div className="settings-switches">
          {Switches.map((item) => (
            <Switch
              key={item.key}
              title={item.title}
              text={item.text}
              checked={draft[item.key] === true}
              disabled={saving}
              onChange={(flag) => edit({ [item.key]: flag })}
            />
          ))}
        </div>
        <Field
          stacked
          title={<span id={ids.retention}>Quarantine review age</span>}
          hint={
            <span id={ids.retentionHint}>
              A reminder threshold for reviewing old batches. Files are never automatically purged.
            </span>
          }
        >
          <RadioGroup
            labelledBy={ids.retention}
            describedBy={ids.retentionHint}
            choices={choicesWith(RetentionChoices, draft.quarantineRetentionDays).map((value) => ({
              value,
              label: retentionLabel(value),
            }))}
            value={draft.quarantineRetentionDays}
            disabled={saving}
            onChange={(days) => edit({ quarantineRetentionDays: days })}
          />
        </Field>
      </Section>

      <Section
        title="Take your preferences with you"
        sub={
          'Copy appearance, RAM defaults, storage visibility and recovery review age. This excludes ' +
          'personal folder paths, cleanup selections, game setups and automation. Imports fill this ' +
          'draft; save preferences to keep them.'
        }
      >
        <div className="row settings-copy">
          <button type="button" className="btn" disabled={saving} onClick={copyPreferences}>
            Copy saved preferences
          </button>
        </div>
        <div className="settings-import">
          <h3>Import preferences from another Kelmira setup</h3>
          <label htmlFor={ids.importText} className="settings-label">
            Paste the exported JSON
          </label>
          <textarea
            id={ids.importText}
            className="textarea"
            spellCheck={false}
            value={importText}
            disabled={saving}
            aria-invalid={importError !== ''}
            aria-describedby={importError !== '' ? ids.importError : undefined}
            onChange={(event) => {
              setImportText(event.target.value);
              setImportError('');
              setReview(null);
            }}
          />
          <div className="row">
            <button
              type="button"
              className="btn"
              disabled={saving || importText.trim() === ''}
              onClick={reviewImport}
            >
              Review imported preferences
            </button>
          </div>
          {importError !== '' && (
            <p className="settings-field-error" role="alert" id={ids.importError}>
              {importError}
            </p>
          )}
          {reviewLines !== null && (
            <div className="settings-review" role="status">
              <p>{reviewLines[0]}</p>
              <p className="sub">{reviewLines[1]}</p>
              <div className="row">
                <button type="button" className="btn primary" disabled={saving} onClick={takeImport}>
                  Use these preferences in draft
                </button>
              </div>
            </div>
          )}
        </div>
      </Section>

      <Section
        title="Your records stay on this PC"
        sub={
          'Configuration, history and reports live in %LOCALAPPDATA%\\Kelmira. Update checks and network ' +
          'tools contact external services. Maintenance is manual.'
        }
        action={
          <button type="button" className="btn" disabled={saving} onClick={openConfigFolder}>
            Open config folder
          </button>
        }
      />

      <div className={dirty ? 'settings-savebar dirty' : 'settings-savebar'}>
        <p className="settings-savebar-status" role="status" ref={saveStatus} tabIndex={-1}>
          <span className="settings-savebar-dot" aria-hidden="true" />
          {dirty ? 'You have unsaved preferences.' : 'Preferences are saved.'}
        </p>
        <span className="spacer" />
        <ActionButton className="btn ghost" busy={saving} onClick={reset}>
          Reset preferences
        </ActionButton>
        <button type="button" className="btn" disabled={saving || !dirty} onClick={discard}>
          Discard
        </button>
        <ActionButton
          ref={saveButton}
          className="btn primary"
          busy={saving}
          disabled={!dirty}
          onClick={() => void save()}
        >
          {saving ? 'Saving…' : 'Save preferences'}
        </ActionButton>
      </div>
    </div>
  );
}

function Section(props: { title: string; sub?: string; action?: ReactNode; children?: ReactNode }) {
  const titleId = useId();
  return (
    <section className="panel settings-section" aria-labelledby={titleId}>
      <div className={props.children ? 'panel-head' : 'panel-head settings-head-only'}>
        <div>
          <h2 id={titleId}>{props.title}</h2>
          {props.sub && <p className="sub">{props.sub}</p>}
        </div>
        {props.action}
      </div>
      {props.children}
    </section>
  );
}

// A labelled control: the title and its explanation on the left, the control on the right. A wide control
// (a row of choices) goes under the text so the explanation keeps a readable width.
function Field(props: { title: ReactNode; hint?: ReactNode; stacked?: boolean; children: ReactNode }) {
  return (
    <div className={props.stacked ? 'settings-field stacked' : 'settings-field'}>
      <div className="settings-field-text">
        <div className="settings-label">{props.title}</div>
        {props.hint && <div className="sub settings-hint">{props.hint}</div>}
      </div>
      <div className="settings-field-control">{props.children}</div>
    </div>
  );
}

function Switch(props: {
  title: string;
  text: string;
  checked: boolean;
  disabled: boolean;
  onChange(flag: boolean): void;
}) {
  const id = useId();
  const textId = useId();
  return (
    <div className="settings-switch-row">
      <div className="settings-field-text">
        <label htmlFor={id} className="settings-label">
          {props.title}
        </label>
        <p id={textId} className="sub settings-hint">
          {props.text}
        </p>
      </div>
      <input
        id={id}
        type="checkbox"
        role="switch"
        className="settings-switch"
        aria-describedby={textId}
        checked={props.checked}
        disabled={props.disabled}
        onChange={(event) => props.onChange(event.target.checked)}
      />
    </div>
  );
}
