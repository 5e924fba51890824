#pragma once

#include "core/services/key_value_backend.h"

#include <QObject>
#include <memory>

// The account-list and string cases that every secure store must pass. A test class
// derives from it and makes a fresh, empty store for each case.
class AccountListCases : public QObject {
    Q_OBJECT
protected:
    virtual std::shared_ptr<KeyValueBackend> makeBackend() = 0;

private Q_SLOTS:
    void accountsRoundTripInStoredForm();
    void missingEntriesReadAsNone();
    void emptyTextReadsAsNoAccounts();
    void accountsFollowTheSignedInUser();
    void saveAccountReplacesAndMovesToTheEnd();
    void sameUserNameOnTwoPlatformsIsKept();
    void overlappingSavesKeepEveryAccount();
    void stringsRoundTrip();
};
