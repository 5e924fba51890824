#pragma once

#include "core/viewmodels/base_view_model.h"

#include <QList>
#include <QString>

// The rating dialog's state: five quality criteria, each met or not; the rating is how many
// are met, 0 to 5.
class AddRatingViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static constexpr int kMaxRating = 5;

    struct Criterion {
        QString name;
        bool ticked = false;
    };

    explicit AddRatingViewModel(QObject *parent = nullptr);

    // In their fixed order.
    const QList<Criterion> &criteria() const { return m_criteria; }
    void setTicked(int index, bool ticked);
    int rating() const;

private:
    QList<Criterion> m_criteria;
};
