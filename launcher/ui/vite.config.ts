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
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    // A ceiling, not a measure: the first mount compiles the view, which is slow on a machine busy building C++.
    testTimeout: 30_000,
  },
})
