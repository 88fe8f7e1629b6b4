// Late-answer guard: only the latest of several overlapping requests may change the view. `begin()` starts
// a request and returns the check its answer must pass; a newer request, or the component going away,
// fails every older check.
import { useCallback, useEffect, useRef } from 'react';

export function useLatest(): () => () => boolean {
  const generation = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useCallback(() => {
    const mine = ++generation.current;
    return () => mounted.current && generation.current === mine;
  }, []);
}
