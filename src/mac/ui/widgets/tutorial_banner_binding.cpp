/*
 * Keeps a banner in line with a TutorialService: each service change and each setReviewIsTutorial
 * call re-renders it, and the banner's quit request abandons the tutorial in a detached coroutine.
 */
#include "mac/ui/widgets/tutorial_banner_binding.h"

#include "core/services/tutorial_service.h"
#include "core/utils/detached_task.h"
#include "mac/ui/widgets/tutorial_banner.h"

namespace {

const Logger &bindingLog()
{
    static const Logger log("TutorialBanner");
    return log;
}

} // namespace

TutorialBannerBinding::TutorialBannerBinding(TutorialBanner *banner, TutorialService &service,
                                             std::function<void()> afterQuit)
    : QObject(banner)
    , m_banner(banner)
    , m_service(service)
    , m_afterQuit(std::move(afterQuit))
{
    connect(&m_service, &TutorialService::changed, this, &TutorialBannerBinding::render);
    connect(banner, &TutorialBanner::quitRequested, this, &TutorialBannerBinding::quit);
    render();
}

void TutorialBannerBinding::setReviewIsTutorial(bool isTutorial)
{
    m_isTutorial = isTutorial;
    render();
}

void TutorialBannerBinding::render()
{
    // m_banner is a QPointer and reads null once the banner has been destroyed.
    if (!m_banner)
        return;
    const TutorialStep *step = m_isTutorial ? m_service.currentStep() : nullptr;
    if (step)
        m_banner->setStep(*step, m_service.currentStepIndex(), int(m_service.manifest()->steps.size()));
    m_banner->setVisible(step != nullptr);
}

void TutorialBannerBinding::quit()
{
    // The coroutine holds a QPointer rather than this, because the binding may be destroyed with
    // its banner while abandonTutorial is awaited; in that case afterQuit does not run.
    auto run = [](QPointer<TutorialBannerBinding> self, TutorialService *service) -> QCoro::Task<> {
        co_await service->abandonTutorial();
        if (self && self->m_afterQuit)
            self->m_afterQuit();
    };
    startDetached(run(this, &m_service), QStringLiteral("quit the tutorial"), bindingLog());
}
