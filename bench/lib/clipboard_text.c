/* Prints the end of the text on the desktop's clipboard, as a program that
 * pastes it would receive it: at most the number of bytes given (all of it
 * without), from the last line break before that point on. Exits 1 when the
 * clipboard holds no text. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!text) return 1;
  const char* from = text;
  const size_t length = strlen(text);
  const size_t most = argc > 1 ? strtoul(argv[1], NULL, 10) : length;
  if (length > most) {
    from = text + length - most;
    const char* line = strchr(from, '\n');
    if (line) from = line + 1;
  }
  fputs(from, stdout);
  g_free(text);
  return 0;
}
