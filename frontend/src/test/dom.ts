// What the component tests share: a DOM per test file (`// @vitest-environment jsdom` at its top), the
// rendered tree removed after each test, and the browser functions jsdom lacks.
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(cleanup);

// jsdom lays nothing out, so it has nothing to scroll.
Element.prototype.scrollIntoView ??= function scrollIntoView() {};
