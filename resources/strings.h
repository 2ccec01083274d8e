/* The texts of the player's string table.  The resource script builds the
   string table from them, and the simulated desktop answers its string
   look-ups with the same texts. */
#ifndef KORVEL_STRINGS_H
#define KORVEL_STRINGS_H

/* 1000: product and version; the window class name is its first nine
   characters ("Korvel 1."). */
#define KV_STR_PRODUCT "Korvel 1.3"

/* 1002: a contact line; the hidden window's title is its first 39
   characters, which here is all of it. */
#define KV_STR_CONTACT "Korvel 1.3 - help@korvel.example"

/* 1006: the script played when the command line names none. */
#define KV_STR_SCRIPT "script.txt"

/* 1010: a wait for a window that did not come to the front in time; a
   format with the window's title and the seconds waited. */
#define KV_STR_WAIT_TIMEOUT "The window <%s> did not come to the front within %d seconds"

/* 1011: a variable met again while its own text is still being read, which
   would expand for ever; a format with the variable's digit and the
   script's line. */
#define KV_STR_ENDLESS_VARIABLE "The variable $%d expands into itself without end on line %d"

/* 1012: a control named by ":>" or ":^" that did not appear in the window
   in front in time; a format with the target, the seconds waited and the
   script's line. */
#define KV_STR_CONTROL_TIMEOUT "The control <%s> did not appear in the window in front within %d seconds (line %d)"

#endif
