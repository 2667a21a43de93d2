/*
 * Passes alerts and beeps to handlers installed from outside, and keeps a record of both. `run`
 * notes the request, then takes the first case that applies: the process is ending, an answer was
 * set beforehand, or a presenter exists. With none of these it logs the text and answers with the
 * first button.
 */
#include "VLAlert.h"

#include "VLLog.h"

namespace {
struct AlertState
{
    VLAlert::Presenter presenter;
    std::function<void()> dismisser;
    bool dismissing = false;
    std::optional<int> nextAnswer;
    QList<VLAlert::Request> shown;
};

AlertState& state()
{
    static AlertState s;
    return s;
}

struct BeepState
{
    std::function<void()> handler;
    int count = 0;
};

BeepState& beepState()
{
    static BeepState s;
    return s;
}
} // namespace

int VLAlert::run(const Request& request)
{
    AlertState& s = state();
    s.shown.append(request);
    if (s.dismissing) {
        VLLog::write(QStringLiteral("Not shown, the process is ending: ") + request.message);
        return Dismissed;
    }
    if (s.nextAnswer) {
        const int answer = *s.nextAnswer;
        // A prepared answer serves one alert only, and the presenter is not asked for it.
        s.nextAnswer.reset();
        return answer;
    }
    if (s.presenter) {
        return s.presenter(request);
    }
    VLLog::write(request.message + QStringLiteral(": ") + request.informativeText);
    return FirstButton;
}

void VLAlert::dismissAll()
{
    AlertState& s = state();
    // Set before the dismisser runs, so that an alert raised meanwhile gets `Dismissed` at once;
    // nothing here resets it.
    s.dismissing = true;
    if (s.dismisser) {
        s.dismisser();
    }
}

void VLAlert::setPresenter(Presenter presenter, std::function<void()> dismisser)
{
    state().presenter = std::move(presenter);
    state().dismisser = std::move(dismisser);
}

void VLAlert::setNextAnswer(int answer)
{
    state().nextAnswer = answer;
}

const QList<VLAlert::Request>& VLAlert::shownAlerts()
{
    return state().shown;
}

void VLAlert::clearShownAlerts()
{
    state().shown.clear();
}

void VLBeep::beep()
{
    BeepState& s = beepState();
    ++s.count;
    if (s.handler) {
        s.handler();
    }
}

void VLBeep::setHandler(std::function<void()> handler)
{
    beepState().handler = std::move(handler);
}

int VLBeep::count()
{
    return beepState().count;
}
