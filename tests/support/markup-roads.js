// Markup sent into the active body down the roads a person uses: a paste
// and a drop. Each runs in the page (pass it to page.evaluate).
export const MARKUP_ROADS = {
  paste: (html) => {
    const body = window.app.editorManager.getActiveEditor();
    body.focus();
    const data = new DataTransfer();
    data.setData('text/html', html);
    body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  },
  drop: (html) => {
    const body = window.app.editorManager.getActiveEditor();
    const box = body.getBoundingClientRect();
    const data = new DataTransfer();
    data.setData('text/html', html);
    body.dispatchEvent(new DragEvent('drop', {
      dataTransfer: data, bubbles: true, cancelable: true, clientX: box.left + 10, clientY: box.top + 10,
    }));
  },
};
