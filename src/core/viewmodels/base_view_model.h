#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// What every screen's view model carries: a busy flag, an error text and one signal that
// tells the view to render again.
class BaseViewModel : public QObject {
    Q_OBJECT
public:
    explicit BaseViewModel(QObject *parent = nullptr) : QObject(parent) {}

    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; }

    void setBusy(bool busy)
    {
        if (m_busy == busy)
            return;
        m_busy = busy;
        notifyListeners();
    }
    void setError(const QString &error)
    {
        m_error = error;
        notifyListeners();
    }
    void clearError() { setError(QString()); }

    void notifyListeners() { Q_EMIT changed(); }

    // A view model's coroutine resumes after an await even when the view model is gone: the
    // window deletes a screen, and its view model with it, while the screen's requests are in
    // flight. So each coroutine takes a guard before its first await and stops after every
    // await once the guard is empty, before it touches a member:
    //     const auto self = guard(this);
    //     rows = co_await m_parse.rows();
    //     if (!self)
    //         co_return;
    template <typename Model>
    static QPointer<Model> guard(Model *model)
    {
        return QPointer<Model>(model);
    }

Q_SIGNALS:
    void changed();

private:
    bool m_busy = false;
    QString m_error;
};

// A view model whose screen shows one of several pages or tabs.
class IndexTrackingViewModel : public BaseViewModel {
    Q_OBJECT
public:
    using BaseViewModel::BaseViewModel;

    int currentIndex() const { return m_currentIndex; }
    void setIndex(int index)
    {
        if (m_currentIndex == index)
            return;
        m_currentIndex = index;
        notifyListeners();
    }

private:
    int m_currentIndex = 0;
};
