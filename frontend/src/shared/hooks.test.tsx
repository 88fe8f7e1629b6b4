// @vitest-environment jsdom
import '../test/dom';
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useBusyAction } from './useBusyAction';
import { useLatest } from './useLatest';

describe('the late-answer guard', () => {
  it('lets only the latest request through, and none once the component is gone', () => {
    const { result, unmount } = renderHook(() => useLatest());
    const first = result.current();
    const second = result.current();
    expect([first(), second()]).toEqual([false, true]);
    unmount();
    expect(second()).toBe(false);
  });
});

describe('one action at a time', () => {
  it('refuses a second action while one runs, and tells the shell of the start and the end', async () => {
    const onBusy = vi.fn();
    const { result } = renderHook(() => useBusyAction(onBusy));
    let finish!: () => void;
    let first!: Promise<boolean>;
    act(() => {
      first = result.current.run('Scanning', () => new Promise<void>((done) => (finish = done)));
    });
    expect(result.current.label).toBe('Scanning');
    const second = vi.fn(async () => {});
    await act(async () => {
      expect(await result.current.run('Cleaning', second)).toBe(false);
    });
    expect(second).not.toHaveBeenCalled();
    await act(async () => {
      finish();
      expect(await first).toBe(true);
    });
    expect(result.current.label).toBe('');
    expect(onBusy.mock.calls).toEqual([[true], [false]]);
  });

  it('hands a failure to its handler and is free again afterwards', async () => {
    const onFailure = vi.fn();
    const { result } = renderHook(() => useBusyAction());
    await act(async () => {
      await result.current.run('Saving', () => Promise.reject(new Error('disk full')), onFailure);
    });
    expect(onFailure).toHaveBeenCalledWith(new Error('disk full'));
    expect(result.current.busy).toBe(false);
  });

  it('ends the shell’s busy state when the page goes away mid-action', () => {
    const onBusy = vi.fn();
    const { result, unmount } = renderHook(() => useBusyAction(onBusy));
    act(() => {
      void result.current.run('Scanning', () => new Promise(() => {}));
    });
    unmount();
    expect(onBusy.mock.calls).toEqual([[true], [false]]);
  });
});
