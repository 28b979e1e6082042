// Entry module: makes the one controller and starts it.
import { LarkspenApp } from './LarkspenApp.js';
import { installTabList } from './tabList.js';

// The bench reads these marks to say where the page's start-up goes.
performance.mark('larkspen:modules-evaluated');
console.log('✅ app.js 読み込み完了');
const app = new LarkspenApp();
installTabList(document.getElementById('tabBar'), app.editorManager);
if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', () => app.init());
} else {
  app.init();
}
window.app = app;
