import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build/**', 'build-asan/**', 'node_modules/**'] },
  js.configs.recommended,
  {
    files: ['src/edit/**/*.js'],
    languageOptions: { ecmaVersion: 2025, sourceType: 'module', globals: globals.browser },
    rules: {
      // A name or id in a note becomes a member of document or of window's
      // event target: the page goes through pageDocument.js instead.
      'no-restricted-properties': ['error',
        { object: 'document', message: 'use pageDocument.js: markup can shadow document members' },
        { object: 'window', property: 'addEventListener', message: 'use onWindow from pageDocument.js' }],
    },
  },
  {
    files: ['src/edit/js/pageDocument.js'],
    rules: { 'no-restricted-properties': 'off' },
  },
  {
    // Injected as a classic script before the page's own.
    files: ['host/src/bridge/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: globals.browser },
  },
  {
    files: ['tests/**/*.js', 'support/**/*.js', 'scripts/**/*.mjs', 'bench/**/*.js', 'bench/**/*.mjs', 'eslint.config.js'],
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
