// A GTK 3 text view for integration tests: one window holding a text with
// the caret (or a selection) where the test says, editable or read-only.
// Prints "ready" once the window is active and the view has the keyboard
// focus. With --paste it then pastes what the desktop's clipboard holds at
// the caret, as the user's Ctrl+V would.
//
// A line "hold" on its standard input has it stop its own process (SIGSTOP)
// the next time the clipboard changes hands, before it handles anything
// that came after the change, as a program the user stopped or one the
// machine swapped out gets to a paste's keys late: it says "armed" once it
// waits for the change and "held" just before it stops; SIGCONT lets it go
// on. Stopped from outside instead, it might have taken the paste already.
// A line "text" has it say "text " and what its view holds, its line breaks
// written as "\n": a test reads the view so where accessibility is off.
//
//   gtk_text_view [--read-only|--paste] TITLE TEXT CARET [ANCHOR]   (offsets in characters)
//
// With --drawn it is instead a program that draws its text itself, as a
// mail composer's body or an editor of its own does: a header bar whose
// title is a label holding TITLE, and below it a field that shows nothing
// on the accessibility bus (a drawing area with the keyboard focus), which
// takes TEXT and, on Ctrl+V, the clipboard's text at its end. "text" reads
// what it holds.
//
//   gtk_text_view --drawn TITLE TEXT

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>

static bool paste = false;
static bool holdAtNextCopy = false;

static void say(const char *word) {
    printf("%s\n", word);
    fflush(stdout);
}

// The change reaches the view in the order the X server sent it, before the
// keys that follow it.
static void clipboard_changed_hands(GtkClipboard *, GdkEvent *, gpointer) {
    if (!holdAtNextCopy)
        return;
    holdAtNextCopy = false;
    say("held");
    raise(SIGSTOP);
}

static void say_text(GtkTextBuffer *buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    GString *line = g_string_new("text ");
    for (const gchar *c = text; *c; ++c) {
        if (*c == '\n')
            g_string_append(line, "\\n");
        else
            g_string_append_c(line, *c);
    }
    say(line->str);
    g_string_free(line, TRUE);
    g_free(text);
}

static gboolean read_command(GIOChannel *channel, GIOCondition, gpointer buffer) {
    gchar *line = NULL;
    const GIOStatus status = g_io_channel_read_line(channel, &line, NULL, NULL, NULL);
    const bool normal = status == G_IO_STATUS_NORMAL;
    const bool hold = normal && g_str_has_prefix(line, "hold");
    const bool text = normal && g_str_has_prefix(line, "text");
    g_free(line);
    if (hold) {
        holdAtNextCopy = true;
        say("armed");
    }
    if (text)
        say_text(static_cast<GtkTextBuffer *>(buffer));
    return status == G_IO_STATUS_NORMAL || status == G_IO_STATUS_AGAIN ? G_SOURCE_CONTINUE
                                                                       : G_SOURCE_REMOVE;
}

static gboolean report_ready(gpointer data) {
    GtkWidget *view = static_cast<GtkWidget *>(data);
    GtkWidget *window = gtk_widget_get_toplevel(view);
    if (gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(view)) {
        // A Wayland desktop hands the clipboard only to the window with
        // the keyboard focus.
        if (paste)
            g_signal_emit_by_name(view, "paste-clipboard");
        say("ready");
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// What the drawn field holds, and where it shows it.
static GString *drawnText = NULL;
static GtkWidget *drawnField = NULL;

static void say_drawn_text() {
    GString *line = g_string_new("text ");
    for (const gchar *c = drawnText->str; *c; ++c) {
        if (*c == '\n')
            g_string_append(line, "\\n");
        else
            g_string_append_c(line, *c);
    }
    say(line->str);
    g_string_free(line, TRUE);
}

static gboolean read_drawn_command(GIOChannel *channel, GIOCondition, gpointer) {
    gchar *line = NULL;
    const GIOStatus status = g_io_channel_read_line(channel, &line, NULL, NULL, NULL);
    if (status == G_IO_STATUS_NORMAL && g_str_has_prefix(line, "text"))
        say_drawn_text();
    g_free(line);
    return status == G_IO_STATUS_NORMAL || status == G_IO_STATUS_AGAIN ? G_SOURCE_CONTINUE
                                                                       : G_SOURCE_REMOVE;
}

static void drawn_paste(GtkClipboard *, const gchar *text, gpointer) {
    if (!text)
        return;
    g_string_append(drawnText, text);
    gtk_widget_queue_draw(drawnField);
}

static gboolean drawn_key(GtkWidget *, GdkEventKey *event, gpointer) {
    if ((event->state & GDK_CONTROL_MASK) &&
        (event->keyval == GDK_KEY_v || event->keyval == GDK_KEY_V)) {
        gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), drawn_paste, NULL);
        return TRUE;
    }
    return FALSE;
}

static gboolean drawn_draw(GtkWidget *widget, cairo_t *cairo, gpointer) {
    PangoLayout *layout = gtk_widget_create_pango_layout(widget, drawnText->str);
    cairo_move_to(cairo, 8, 8);
    pango_cairo_show_layout(cairo, layout);
    g_object_unref(layout);
    return FALSE;
}

static int run_drawn(const char *title, const char *text) {
    drawnText = g_string_new(text);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 360);
    GtkWidget *bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    GtkWidget *subject = gtk_label_new(title);
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), subject);
    gtk_window_set_titlebar(GTK_WINDOW(window), bar);
    drawnField = gtk_drawing_area_new();
    gtk_widget_set_can_focus(drawnField, TRUE);
    gtk_widget_add_events(drawnField, GDK_KEY_PRESS_MASK);
    g_signal_connect(drawnField, "key-press-event", G_CALLBACK(drawn_key), NULL);
    g_signal_connect(drawnField, "draw", G_CALLBACK(drawn_draw), NULL);
    gtk_container_add(GTK_CONTAINER(window), drawnField);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(drawnField);
    GIOChannel *commands = g_io_channel_unix_new(0);
    g_io_add_watch(commands, GIOCondition(G_IO_IN | G_IO_HUP), read_drawn_command, NULL);
    g_timeout_add(20, report_ready, drawnField);
    gtk_main();
    return 0;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc == 4 && strcmp(argv[1], "--drawn") == 0)
        return run_drawn(argv[2], argv[3]);
    const bool readOnly = argc > 1 && strcmp(argv[1], "--read-only") == 0;
    paste = argc > 1 && strcmp(argv[1], "--paste") == 0;
    if (readOnly || paste) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: %s [--read-only|--paste] TITLE TEXT CARET [ANCHOR]\n", argv[0]);
        return 2;
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 360);
    GtkWidget *view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), !readOnly);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(buffer, argv[2], -1);
    GtkTextIter caret, anchor;
    gtk_text_buffer_get_iter_at_offset(buffer, &caret, atoi(argv[3]));
    if (argc > 4) {
        gtk_text_buffer_get_iter_at_offset(buffer, &anchor, atoi(argv[4]));
        gtk_text_buffer_select_range(buffer, &caret, &anchor);
    } else {
        gtk_text_buffer_place_cursor(buffer, &caret);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(view);
    g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change",
                     G_CALLBACK(clipboard_changed_hands), NULL);
    GIOChannel *commands = g_io_channel_unix_new(0);
    g_io_add_watch(commands, GIOCondition(G_IO_IN | G_IO_HUP), read_command, buffer);
    g_timeout_add(20, report_ready, view);
    gtk_main();
    return 0;
}
