// Subscriptions to the launcher's events: each method calls its callback with the payload alone and resolves,
// once the subscription stands, to the function that ends it.
import { listenHost } from './bridge'
import type * as R from './records'

function subscribe<T>(event: string) {
  return (callback: (payload: T) => void): Promise<() => void> => listenHost(event, (payload) => callback(payload as T))
}

export const events = {
  installProgress: subscribe<R.InstallProgress>('install:progress'),
  gameLog: subscribe<R.GameLogLine>('game:log'),
  gameExited: subscribe<R.GameExited>('game:exited'),
  javaProgress: subscribe<R.JavaProgress>('java:progress'),
  modsProgress: subscribe<R.ModsProgress>('mods:progress'),
  serverLog: subscribe<R.ServerLogLine>('server:log'),
  serverState: subscribe<R.ServerStateEvent>('server:state'),
  systemDetails: subscribe<R.SystemDetails>('system:details'),
  aiToken: subscribe<R.AiTokenEvent>('ai:token'),
  aiTool: subscribe<R.AiToolEvent>('ai:tool'),
}
