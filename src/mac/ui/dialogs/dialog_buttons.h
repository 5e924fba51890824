#pragma once

#include <QUrl>

class QPushButton;
class QVBoxLayout;

// The buttons row of a card dialog, right-aligned: "Cancel", then the primary button in the
// accent colour. Gives the "Cancel" button back.
QPushButton *addDialogButtons(QVBoxLayout *column, QPushButton *primary);

// Opens a provider's page in the default browser; only web addresses are opened.
void openWebPage(const QUrl &url);
