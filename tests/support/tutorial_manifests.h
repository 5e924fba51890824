/*
 * Shared fixtures for the tutorial tests: two commit hashes and a manifest text that names the
 * same hashes under its commits key. The reader test compares what it reads against these
 * constants, and the service test serves the text from the fake host and checks the rows it leads
 * to.
 */
#pragma once

#include <QByteArray>
#include <QString>

// The same text as commits.initial in TutorialManifestYaml; the service test expects it as the one
// ReviewCommit of a newly started tutorial review.
inline const QString InitialCommit = QStringLiteral("9fceb02d0ae598e95dc970b74767f19372d61af8");
// The same text as commits.rework and as the addCommit of the "changes" step; the service test
// expects it on the review and as the second ReviewCommit after changes are requested.
inline const QString ReworkCommit = QStringLiteral("c1f4e2a7b3d5968e0f1a2b3c4d5e6f708192a3b4");

// A manifest in the shape the tutorial repository holds: steps listed out of their "order"
// values, one reply without a delay, one with.
inline const QByteArray TutorialManifestYaml = R"(version: 1
title: "Welcome to Korvalen"
repository: korvalen-tutorial
commits:
  initial: 9fceb02d0ae598e95dc970b74767f19372d61af8
  rework: c1f4e2a7b3d5968e0f1a2b3c4d5e6f708192a3b4
steps:
  - id: open-cell
    order: 2
    instruction: "Select the cell of **app.js** in the matrix. <b>not bold</b>"
    hint: Click the square where the commit and the file meet.
    expectedAction:
      type: select_cell
      filePath: src/app.js
    botResponse:
      type: none
  - id: pick-commit
    order: 1
    instruction: Pick the commit.
    hint: Any cell selects its commit.
    expectedAction:
      type: select_commit
    botResponse:
      type: none
  - id: start
    order: 3
    instruction: Start reviewing.
    hint: Press "Start Reviewing".
    expectedAction:
      type: start_reviewing
    botResponse:
      type: none
  - id: defect
    order: 4
    instruction: Mark the off-by-one as a defect.
    hint: Hover a line and press the plus.
    expectedAction:
      type: annotation
      annotationType: defect
      filePath: app.js
    botResponse:
      type: reply
      body: unused
      replyBody: "Good catch, I'll fix it."
  - id: comment
    order: 5
    instruction: Leave a comment.
    hint: Any line will do.
    expectedAction:
      type: annotation
    botResponse:
      type: reply
      replyBody: Thanks!
      delay: 2500
  - id: changes
    order: 6
    instruction: Request changes.
    hint: Press "Request Changes".
    expectedAction:
      type: request_changes
    botResponse:
      type: commit
      addCommit: c1f4e2a7b3d5968e0f1a2b3c4d5e6f708192a3b4
  - id: approve
    order: 7
    instruction: Approve the review.
    hint: Press "Approve".
    expectedAction:
      type: approve
    botResponse:
      type: none
)";
