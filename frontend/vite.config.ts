// Builds the page into dist/, which the program embeds as resources; Vitest runs the unit tests in Node.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  // Relative asset addresses, so the same build works from the window's app:// scheme and from the
  // loopback server.
  base: './',
  // JSX through esbuild's automatic runtime: no React plugin needed for a page without hot reloading.
  esbuild: { jsx: 'automatic' },
  build: { outDir: 'dist', emptyOutDir: true },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});
