# The floors of the source tree, from the bottom up: a file may include
# files of its own floor and of the floors below it, never above. One entry
# per floor, its folders separated by spaces; a file belongs to the floor of
# the longest folder that holds it. Every source file must have a floor.
set(LAYER_FLOORS
  "engine/foundation"
  "platform"
  "engine/files engine/script-engine engine/spine-runtime engine/dragonbones-runtime"
  "engine/webgl engine/audio engine/canvas engine/network engine/widgets"
  "engine/middleware engine/hot-update"
  "engine/spine-adaptor engine/dragonbones-adaptor"
  "engine/bindings"
  "engine/application"
  "sdk/net"
  "sdk/channel sdk/gamebox/shared"
  "sdk/gamebox/ui"
  "sdk/gamebox/net"
  "sdk/gamebox/pay"
  "sdk/gamebox/account"
  "sdk/gamebox/menu"
  # The game-box SDK's top (Wiring.cpp), where its parts meet.
  "sdk/gamebox"
  "speed-overlay"
  "app"
  # What checks, measures or drives the product sees all of it.
  "tests bench tools")
