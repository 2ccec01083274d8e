/* korvel: the identifiers of the player's resources and of the controls in
   its tutorial panels.  Plain macros, so that both the resource compiler
   and C++ read this header. */
#ifndef KORVEL_H
#define KORVEL_H

/* String table */
#define IDS_PRODUCT 1000 /* product and version; the class name */
#define IDS_CONTACT 1002 /* contact line; the window title */
#define IDS_SCRIPT 1006  /* default script file name */
#define IDS_WAIT_TIMEOUT 1010 /* ":W" gave up: the title, the seconds */
#define IDS_ENDLESS_VARIABLE 1011 /* a variable met inside its own text: the digit, the line */
#define IDS_CONTROL_TIMEOUT 1012 /* ":>" or ":^" gave up: the target, the seconds, the line */

/* Icons */
#define IDI_PANEL 3000  /* shown at the bottom of every panel */
#define IDI_PLAYER 3001 /* class icon of the player window */

/* Controls that every panel has */
#define IDC_CONTINUE 1     /* default push button "&Continue" */
#define IDC_STOP 2         /* push button "&Stop" */
#define IDC_ICON_RIGHT 201 /* icon IDI_PANEL, bottom right */
#define IDC_FRAME 202      /* frame around the text or the title */
#define IDC_ICON_LEFT 203  /* icon IDI_PANEL, bottom left */
#define IDC_TEXT 303       /* the text (text panels) or the title (menus, forms) */

/* Text panels */
#define IDC_SCROLL_TEXT 101 /* scrolling alternative to IDC_TEXT */

/* Menu panels: the area around the choices and one radio button per item */
#define IDC_MENU_AREA 301
#define IDC_MENU_ITEM_BASE 900 /* item n (1 to 9) is IDC_MENU_ITEM_BASE + n */
#define IDC_MENU_ITEM1 901
#define IDC_MENU_ITEM2 902
#define IDC_MENU_ITEM3 903
#define IDC_MENU_ITEM4 904
#define IDC_MENU_ITEM5 905
#define IDC_MENU_ITEM6 906
#define IDC_MENU_ITEM7 907
#define IDC_MENU_ITEM8 908
#define IDC_MENU_ITEM9 909

/* Form panels: input field n is IDC_FIELD_BASE + n, its label IDC_LABEL_BASE + n */
#define IDC_FIELD_BASE 500
#define IDC_FIELD1 501
#define IDC_FIELD2 502
#define IDC_FIELD3 503
#define IDC_FIELD4 504
#define IDC_FIELD5 505
#define IDC_FIELD6 506
#define IDC_FIELD7 507
#define IDC_FIELD8 508
#define IDC_FIELD9 509
#define IDC_LABEL_BASE 520
#define IDC_LABEL1 521
#define IDC_LABEL2 522
#define IDC_LABEL3 523
#define IDC_LABEL4 524
#define IDC_LABEL5 525
#define IDC_LABEL6 526
#define IDC_LABEL7 527
#define IDC_LABEL8 528
#define IDC_LABEL9 529

#endif
