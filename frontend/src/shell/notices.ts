// The sidebar's notice list: five at most, newest last, each an error or information by its wording.

export interface Notice {
  id: number;
  text: string;
  kind: 'error' | 'info';
}

export const MaxNotices = 5;

const ErrorWords = ['error', 'failed', 'cannot', 'could not', 'unable'];

export function noticeKind(text: string): Notice['kind'] {
  const lower = text.toLowerCase();
  return ErrorWords.some((word) => lower.includes(word)) ? 'error' : 'info';
}

// Appends a notice and drops the oldest beyond five.
export function addNotice(list: readonly Notice[], id: number, text: string): Notice[] {
  const next = [...list, { id, text, kind: noticeKind(text) }];
  return next.slice(Math.max(0, next.length - MaxNotices));
}
