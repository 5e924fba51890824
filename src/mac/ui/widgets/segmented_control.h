#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QAbstractButton;

// The platform's segmented control: a row of joined segments, one of them selected. A click
// on another segment reports its index; the screen selects it.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList &labels, QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const;
    void setOnChanged(std::function<void(int index)> onChanged);
    QAbstractButton *segment(int index) const;
    // The segment's text as given (a button shows "&" doubled).
    QString label(int index) const { return m_labels.value(index); }

private:
    QStringList m_labels;
    QButtonGroup *m_group;
    std::function<void(int)> m_onChanged;
};
