#pragma once

// What the diff panel shows: the parsed patch, or the whole file with the added lines marked.
enum class DiffViewMode { diff, fullContext };
