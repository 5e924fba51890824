#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class TutorialBanner;
class TutorialService;

// Keeps a TutorialBanner in step with the tutorial: shown while the review on screen is a
// tutorial review and the tutorial is on one of its steps, hidden otherwise, updated
// whenever the tutorial changes. "Quit Tutorial" abandons the tutorial and then runs
// afterQuit (the review screen reloads its list there). Lives as long as the banner.
class TutorialBannerBinding : public QObject {
    Q_OBJECT
public:
    // The service must outlive the banner.
    TutorialBannerBinding(TutorialBanner *banner, TutorialService &service, std::function<void()> afterQuit = {});

    // Whether the review on screen is a tutorial review; the banner shows only over one.
    void setReviewIsTutorial(bool isTutorial);
    void render();

private:
    void quit();

    QPointer<TutorialBanner> m_banner;
    TutorialService &m_service;
    std::function<void()> m_afterQuit;
    bool m_isTutorial = false;
};
