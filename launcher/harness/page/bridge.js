// The harness's stand-in for the shell's injected bridge: the same `window.__ORVANE__` face (invoke, listen,
// shell), carried over fetch for calls and one server-sent event stream for events and progress.
(() => {
  'use strict';
  if (window.__ORVANE__) return;
  const base = new URL('__orvane/', document.baseURI);
  const listeners = new Map();
  const channels = new Map();
  let nextChannel = 1;

  const bridgeError = (detail) => ({
    code: 'internal',
    message: 'The call could not reach the application.',
    detail: String(detail),
  });
  async function post(path, message) {
    let reply;
    try {
      const response = await fetch(new URL(path, base), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(message),
      });
      reply = await response.json();
    } catch (error) {
      throw bridgeError(error);
    }
    if (reply.ok) return reply.value;
    throw reply.error;
  }

  function invoke(name, args, options) {
    const message = { name: String(name), args: args === undefined ? {} : args, channel: 0 };
    const onProgress = options && options.onProgress;
    if (typeof onProgress === 'function') {
      message.channel = nextChannel++;
      channels.set(message.channel, onProgress);
    }
    return post('invoke', message).finally(() => channels.delete(message.channel));
  }

  function shell(operation, args) {
    return post('shell', { name: String(operation), args: args === undefined ? {} : args });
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

  const parse = (text) => {
    try {
      return JSON.parse(text);
    } catch {
      return null;
    }
  };
  const report = (error) => setTimeout(() => { throw error; });
  const stream = new EventSource(new URL('events', base));
  stream.onmessage = (message) => {
    const [kind, target, text] = JSON.parse(message.data);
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
  };

  const api = { invoke, listen, shell };
  Object.defineProperty(window, '__ORVANE__', { value: Object.freeze(api) });
})();
