#pragma once

#include "core/models/agent_response.h"

#include <QString>
#include <optional>

// Reads the review out of a model's answer. Models put prose and fences around it, show an
// example object or code before it, write JSON with comments, trailing commas or typographic
// quotes, and get cut off in the middle of the list; every finding written out whole is kept.
//
// The review is the first object that holds one of the answer's keys ("annotations",
// "summary", "rating"): in a fenced block labelled json, then in any other fenced block, then
// the whole text, then anywhere in the text. None when the answer holds no review at all, so
// that the run fails rather than completing with nothing.
std::optional<AgentResponse> parseAgentAnswer(const QString &text);
