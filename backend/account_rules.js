// Rules a new account must pass. The sign-up screen checks the same password rules, in the
// same order and with the same messages, before it calls the server.
'use strict';

const passwordRules = [
  [(p) => p.length >= 8, 'Password must be at least 8 characters'],
  [(p) => /[A-Z]/.test(p), 'Password must contain at least one uppercase letter'],
  [(p) => /[a-z]/.test(p), 'Password must contain at least one lowercase letter'],
  [(p) => /[0-9]/.test(p), 'Password must contain at least one digit'],
];

// Shown where only one message fits all rules (a password changed or reset later).
const passwordRulesSummary =
  'Password must be at least 8 characters and contain an uppercase letter, a lowercase letter, and a digit.';

// The first failing rule's message, or null when the password passes them all.
// Length counts UTF-16 code units, as the application does.
function passwordProblem(password) {
  const failed = passwordRules.find(([passes]) => !passes(password));
  return failed ? failed[1] : null;
}

// One "@" with a non-empty local part and a dotted domain; no spaces anywhere. The address
// becomes the user name lower-cased, so surrounding spaces are refused, not trimmed.
const emailForm = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;

function emailProblem(email) {
  return emailForm.test(email) ? null : 'Please enter a valid email address';
}

function displayNameProblem(displayName) {
  return displayName.length > 0 ? null : 'Please enter a display name';
}

module.exports = { passwordProblem, passwordRulesSummary, emailProblem, displayNameProblem };
