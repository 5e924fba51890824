/*
 * Returns one of two fixed colour sets, chosen by whether the theme is dark. Both sets are
 * function statics built on the first call, so the returned reference stays valid for the rest of
 * the program. Their values follow the struct's field order.
 */
#include "mac/ui/widgets/diff_colors.h"

const DiffColors &DiffColors::of(const MacosThemeData &theme)
{
    static const DiffColors light{QColor(0x24292F), QColor(0x8B949E), QColor(0xDBEDFF), QColor(0x0550AE),
                                  QColor(0xE1E4E8), QColor(0xDCFFE4), QColor(0x116329), QColor(0xFFDCE0),
                                  QColor(0x82071E), QColor(0xD0D7DE), QColor(0xF6F8FA), QColor(0xFDF2F2)};
    static const DiffColors dark{QColor(0xC9D1D9), QColor(0x6E7681), QColor(0x1F3A5F), QColor(0x79C0FF),
                                 QColor(0x30363D), QColor(0x1B4721), QColor(0x7EE787), QColor(0x5C1E1E),
                                 QColor(0xF97583), QColor(0x373E47), QColor(0x1C2128), QColor(0x2A1517)};
    return theme.isDark() ? dark : light;
}
