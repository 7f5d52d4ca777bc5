import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

// Relative asset paths: the native shell serves the built page from its own scheme, not from a web root.
export default defineConfig({
  base: './',
  plugins: [vue()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // One chunk on purpose: it carries every language's messages and comes from the launcher's own bundle, not
    // over a network, so a split would only add requests before the first paint.
    chunkSizeWarningLimit: 1500,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    // No clock on a test or hook: on a busy machine the first mount (which compiles the view) alone has taken
    // over 30 s, and slow is not wrong. A hang still ends at ctest's limit on the whole run.
    testTimeout: 0,
    hookTimeout: 0,
  },
})
