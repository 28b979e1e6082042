// Entry module: makes the one controller and starts it.
import { LarkspenApp } from './LarkspenApp.js';
import { installTabList } from './tabList.js';
import { byId, onDocument, readyState } from './pageDocument.js';

// The bench reads these marks to say where the page's start-up goes.
performance.mark('larkspen:modules-evaluated');
console.log('✅ app.js 読み込み完了');
const app = new LarkspenApp();
installTabList(byId('tabBar'), app.editorManager);
if (readyState() === 'loading') {
  onDocument('DOMContentLoaded', () => app.init());
} else {
  app.init();
}
window.app = app;
