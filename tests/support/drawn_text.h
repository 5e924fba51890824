#pragma once

#include <QString>

// What a button draws of its text: "&&" reads as "&", and a lone "&" only marks the shortcut
// key, so it is not drawn.
inline QString drawnText(const QString &text)
{
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && ++i == text.size())
            break;
        drawn.append(text.at(i));
    }
    return drawn;
}
