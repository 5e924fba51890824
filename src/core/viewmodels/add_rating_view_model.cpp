/*
 * Holds five named criteria in a fixed order, all unticked at the start; the rating counts the
 * ticked ones, so ticking Style and Security gives 2.
 */
#include "core/viewmodels/add_rating_view_model.h"

#include <algorithm>

AddRatingViewModel::AddRatingViewModel(QObject *parent)
    : BaseViewModel(parent)
    , m_criteria{{QStringLiteral("Function")},
                 {QStringLiteral("Style")},
                 {QStringLiteral("Security")},
                 {QStringLiteral("Simplicity")},
                 {QStringLiteral("Maintainability")}}
{}

void AddRatingViewModel::setTicked(int index, bool ticked)
{
    // An index out of range, or a tick that matches the current state, returns without notifying.
    if (index < 0 || index >= m_criteria.size() || m_criteria[index].ticked == ticked)
        return;
    m_criteria[index].ticked = ticked;
    notifyListeners();
}

int AddRatingViewModel::rating() const
{
    return static_cast<int>(std::count_if(m_criteria.cbegin(), m_criteria.cend(),
                                          [](const Criterion &criterion) { return criterion.ticked; }));
}
