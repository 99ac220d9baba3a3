#pragma once
// Starting what the pages' buttons start: a title's program or page, the disc's HTML
// top and introduction pages in the browser, the disc's checker and the Java runtime
// installer. Every check and question comes first, so a Cancel leaves the menu as it
// was; around the start the menu hides (or, for the checker, disables) its window,
// puts its page away, stops its sound and afterwards brings everything back.

// Plays title row r (the detail page's Play button).
void MNUlaunchTitle(int row);
void MNUopenHtmlTop();
void MNUopenIntroHtml();
void MNUrunChecker();
// Tells the player, in the menu's box, which program the last start could not start
// and why; the menu then goes on as after the program.
void MNUtellStartFailure();
