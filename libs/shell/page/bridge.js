// window.__ORVANE__, the page's face of the application: invoke, listen, shell. The build joins this file with one
// transport, which calls installBridge, into the script a host puts in the page.
//
// The transport is connect(receive) -> { send, deliver? }. send(message) posts {kind: "invoke" | "shell", name, args,
// channel} and resolves with the answer's JSON text, {ok, value} or {ok: false, error}. The transport hands every
// event and progress report to receive(kind, target, text): kind "e" with the event's name or "p" with the call's
// progress channel, text the payload's JSON text, parsed here so no text can run as code. A deliver it returns is
// kept on the face as the hidden __deliver, for a host that pushes to the page by calling it.
/* exported installBridge */
'use strict';

function installBridge(connect) {
  if (window.__ORVANE__) return;
  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;

  const bridgeError = (detail) => ({
    code: 'internal',
    message: 'The call could not reach the application.',
    detail: String(detail),
  });
  // A throwing listener must not stop delivery to the others; rethrow it on its own turn so it still shows.
  const report = (error) => setTimeout(() => { throw error; });
  const parse = (text) => {
    try {
      return JSON.parse(text);
    } catch {
      return null;
    }
  };
  function receive(kind, target, text) {
    const payload = parse(text);
    const targets = kind === 'e' ? [...(listeners.get(target) || [])] : [channels.get(target)];
    for (const callback of targets) {
      if (!callback) continue;
      try {
        callback(payload);
      } catch (error) {
        report(error);
      }
    }
  }
  const transport = connect(receive);

  async function send(message) {
    let reply;
    try {
      reply = JSON.parse(await transport.send(message));
    } catch (error) {
      throw bridgeError(error);
    }
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  function invoke(name, args, options) {
    const message = { kind: 'invoke', name: String(name), args: args === undefined ? {} : args, channel: 0 };
    const onProgress = options && options.onProgress;
    if (typeof onProgress === 'function') {
      message.channel = nextChannel++;
      channels.set(message.channel, onProgress);
    }
    return send(message).finally(() => channels.delete(message.channel));
  }

  function shell(operation, args) {
    return send({ kind: 'shell', name: String(operation), args: args === undefined ? {} : args, channel: 0 });
  }

  function listen(event, callback) {
    let set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    const entry = (payload) => callback({ event, payload });
    set.add(entry);
    return () => set.delete(entry);
  }

  // Links meant for a new window, or clicked with Ctrl or Shift, open in the system's handler.
  const openable = /^(https?|mailto|tel):$/i;
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    const base = document.querySelector('base[target]');
    const target = link.target || (base ? base.target : '');
    const url = new URL(link.href, document.baseURI);
    if (!openable.test(url.protocol) || !(target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    event.preventDefault();
    shell('opener:open_url', { url: url.href }).catch(() => {});
  });

  const api = { invoke, listen, shell };
  if (transport.deliver) Object.defineProperty(api, '__deliver', { value: transport.deliver });
  Object.defineProperty(window, '__ORVANE__', { value: Object.freeze(api) });
}
