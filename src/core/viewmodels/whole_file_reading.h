#pragma once

#include "core/errors/exception.h"
#include "core/models/diff_view_mode.h"
#include "core/utils/logger.h"
#include "core/viewmodels/base_view_model.h"
#include "core/viewmodels/whole_file_cache.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <optional>

// What the screens with a diff panel do alike with the selected file's whole text.

// The diff panel's mode switch: the switch to the whole file reads it unless it is held.
template <typename Model>
QCoro::Task<> switchViewMode(Model &model, DiffViewMode &current, DiffViewMode mode, QCoro::Task<> (Model::*fetch)())
{
    if (mode == current)
        co_return;
    current = mode;
    model.notifyListeners();
    if (mode == DiffViewMode::fullContext && !model.fullFileContent())
        co_await (model.*fetch)();
}

// Reads the whole text of `path` through read() into the cache under key, unless it is held or
// under way, and tells the model's listeners when the read starts and ends. None from read()
// is the host's definite answer (no such file, a folder, no content) and is kept; a failure
// keeps nothing, so it is not taken for "no file" and is asked again next time. The model may
// go while the host answers; log is the model's.
template <typename Model, typename Read>
QCoro::Task<> readWholeFile(Model &model, WholeFileCache &cache, QString key, QString path, const Logger &log,
                            Read read)
{
    if (!cache.needsFetch(key))
        co_return;
    const auto self = BaseViewModel::guard(&model);
    cache.begin(key);
    model.notifyListeners();
    try {
        std::optional<QString> text = co_await read();
        if (!self)
            co_return;
        cache.store(key, text);
    } catch (const std::exception &failure) {
        if (!self)
            co_return;
        cache.abandon(key);
        log.warning(QStringLiteral("Failed to load %1: %2").arg(path, errorText(failure)));
    }
    model.notifyListeners();
}
