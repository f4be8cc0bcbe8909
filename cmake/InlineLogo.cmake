# Writes a copy of a brand picture's art with the logo drawn inline in place of each
# <image ... xlink:href="marvane-logo.svg"/>: rsvg-convert draws an SVG inside an <image> only
# where an image loader for SVG happens to be installed, so the art must not depend on one.
# Run as: cmake -DIN=<art.svg> -DOUT=<out.svg> -DLOGO=<logo.svg> -P InlineLogo.cmake
file(READ "${LOGO}" logo)
string(REGEX MATCH "viewBox=\"[^\"]*\"" view_box "${logo}")
# The logo's drawing: what lies between its <svg ...> tag and </svg>, its ids made its own.
string(REGEX REPLACE "^.*<svg[^>]*>" "" logo "${logo}")
string(REGEX REPLACE "</svg>[ \t\r\n]*$" "" logo "${logo}")
string(REPLACE "id=\"" "id=\"logo-" logo "${logo}")
string(REPLACE "url(#" "url(#logo-" logo "${logo}")
file(READ "${IN}" art)
set(place "<image x=\"([^\"]*)\" y=\"([^\"]*)\" width=\"([^\"]*)\" height=\"([^\"]*)\"")
set(inline "<svg x=\"\\1\" y=\"\\2\" width=\"\\3\" height=\"\\4\" ${view_box}")
string(REGEX REPLACE "${place} opacity=\"([^\"]*)\" xlink:href=\"marvane-logo.svg\"/>"
  "<g opacity=\"\\5\">${inline}>${logo}</svg></g>" art "${art}")
string(REGEX REPLACE "${place} xlink:href=\"marvane-logo.svg\"/>" "${inline}>${logo}</svg>" art "${art}")
if(art MATCHES "marvane-logo.svg")
  message(FATAL_ERROR "${IN}: the logo is placed in a form this step does not know")
endif()
file(WRITE "${OUT}" "${art}")
