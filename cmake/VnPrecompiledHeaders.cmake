# Precompiled headers: the library headers that nearly every source of a
# target includes (the standard library, JSON, GoogleTest, Qt) are parsed once
# per target into a precompiled header instead of once per compiler run. Each
# target builds its own, with its own flags, since a precompiled header is
# only valid under the options it was made with. Only headers from outside the
# project are listed, so that editing a project header rebuilds nothing extra.
# A target of one or two compiler runs gains nothing from one and has none.
#
#   vn_precompile(<target> <name of a header list>...)

set(VN_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring> <functional>
  <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread>
  <unordered_map> <unordered_set> <utility> <vector>)
set(VN_PCH_NODE ${VN_PCH_STD} <nlohmann/json.hpp>)
set(VN_PCH_TESTS <filesystem> <fstream> <sstream> <gtest/gtest.h>)
set(VN_PCH_QT_CORE
  <QByteArray> <QHash> <QImage> <QList> <QObject> <QPoint> <QPointer> <QRect> <QRgb>
  <QSet> <QString> <QStringList>)
set(VN_PCH_QT_WIDGETS ${VN_PCH_QT_CORE}
  <QApplication> <QComboBox> <QDialog> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget>
  <QMessageBox> <QMouseEvent> <QPainter> <QPushButton> <QTimer> <QWidget>)

function(vn_precompile target)
  if(NOT VN_PRECOMPILED_HEADERS)
    return()
  endif()
  foreach(list_name IN LISTS ARGN)
    target_precompile_headers(${target} PRIVATE ${${list_name}})
  endforeach()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang otherwise records the header's time stamp and refuses the
    # precompiled header that ccache hands back for a header written later.
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()
