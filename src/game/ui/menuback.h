// The animated background of every menu-like screen and the two pictures the menus and the loading screen share.
#pragma once

#include "platform.h"

extern Image main_menu_back;  // gfx/menu.jpg, handle at its top-left corner
extern Image main_menu_load;  // gfx/logo_load.png, the loading screen's logo

// Loads the two pictures above.
void load_menu_images();
// The night sky, the swinging team logo, the pulsing shade, the floating game logo and the credit lines.
void draw_menuback();
// The menu pointer at the mouse, drawn last by the screens that show it.
void draw_menu_cursor();
