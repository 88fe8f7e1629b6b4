// One choice among a few, drawn as buttons and behaving as a native radio group: arrow keys, Home and End
// move the choice, and only the chosen button is a tab stop. A value that matches no choice (one the back
// end accepts but the page does not offer) marks none, and the first button takes the tab stop.
import { useRef, type KeyboardEvent, type ReactNode } from 'react';

export interface RadioChoice<T> {
  value: T;
  label: string;
  // Drawn instead of the label; the label stays the accessible name.
  content?: ReactNode;
}

export interface RadioGroupProps<T> {
  labelledBy: string;
  describedBy?: string;
  choices: readonly RadioChoice<T>[];
  value: unknown;
  disabled: boolean;
  onChange(value: T): void;
  className?: string;
  buttonClassName?: string;
}

export function RadioGroup<T extends string | number>(props: RadioGroupProps<T>) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const chosen = props.choices.findIndex((choice) => choice.value === props.value);
  const tabStop = chosen < 0 ? 0 : chosen;
  const count = props.choices.length;

  function onKeyDown(event: KeyboardEvent<HTMLButtonElement>, index: number) {
    let next: number;
    if (event.key === 'ArrowRight' || event.key === 'ArrowDown') next = (index + 1) % count;
    else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') next = (index - 1 + count) % count;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = count - 1;
    else return;
    event.preventDefault();
    props.onChange(props.choices[next].value);
    buttons.current[next]?.focus();
  }

  return (
    <div
      className={props.className ?? 'segmented'}
      role="radiogroup"
      aria-labelledby={props.labelledBy}
      aria-describedby={props.describedBy}
    >
      {props.choices.map((choice, index) => (
        <button
          key={String(choice.value)}
          ref={(element) => {
            buttons.current[index] = element;
          }}
          type="button"
          className={props.buttonClassName}
          role="radio"
          aria-checked={index === chosen}
          aria-label={choice.content ? choice.label : undefined}
          tabIndex={index === tabStop ? 0 : -1}
          disabled={props.disabled}
          onClick={() => props.onChange(choice.value)}
          onKeyDown={(event) => onKeyDown(event, index)}
        >
          {choice.content ?? choice.label}
        </button>
      ))}
    </div>
  );
}
