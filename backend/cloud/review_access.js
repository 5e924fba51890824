// Access rules of the review records: Review, ReviewUser, ReviewAgent, ReviewCommit and
// ReviewAnnotation, and the Repository and UserRepository rows they hang from.
//
// Not in force yet. Until the triggers below exist these classes only require a signed-in
// user (class-level permissions in schema.js) and keep whatever ACL the writer gives a row.
// What goes here, with the master key used inside the server only:
// - one role per review whose members are the review's users, kept up to date by triggers
//   when ReviewUser rows are created or deleted, and ACLs that give every row of a review to
//   that role only, so outsiders can neither read nor subscribe to it;
// - the review's creator and an annotation's user set from the requesting user; ReviewUser
//   rows for other users only from the review's creator or owner (and the tutorial flow of
//   its own review, including the tutorial bot's annotations);
// - state and status changes checked against the review's transition tables and the
//   actor's role; only an annotation's author deletes it, only the creator deletes a review;
// - a UserRepository row written by its own user, its local path and account name hidden
//   from others; one Repository row per sanitised URL.
'use strict';
