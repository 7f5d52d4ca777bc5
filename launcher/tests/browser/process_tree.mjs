// A process and all it started, each known by its id and its start time (so an id passed on to another process is
// never taken for it), and a bounded wait for them all to end. The launcher's window leaves WebKit's web and network
// processes behind for a moment after it ends, writing into its data folder as they close.
import fs from 'node:fs/promises'

// A process's state and start time from /proc/<pid>/stat ("pid (name) state ... starttime ..."; the name may hold
// blanks and parentheses); null when it has gone.
async function stateOf(pid) {
  let stat
  try {
    stat = await fs.readFile(`/proc/${pid}/stat`, 'utf8')
  } catch {
    return null
  }
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
  // The state is field 3 of the line, the start time field 22.
  return { state: fields[0], start: fields[22 - 3] }
}

// `pid` and everything it started that runs now, each as { pid, start }.
export async function processTree(pid) {
  const found = []
  const waiting = [pid]
  while (waiting.length > 0) {
    const next = waiting.shift()
    const seen = await stateOf(next)
    if (!seen) continue
    found.push({ pid: next, start: seen.start })
    let tasks = []
    try {
      tasks = await fs.readdir(`/proc/${next}/task`)
    } catch {
      continue
    }
    for (const task of tasks) {
      const children = await fs.readFile(`/proc/${next}/task/${task}/children`, 'utf8').catch(() => '')
      waiting.push(...children.split(' ').filter((child) => child !== '').map(Number))
    }
  }
  return found
}

// Those of `processes` still running (a zombie has ended: it only waits to be reaped).
async function stillRunning(processes) {
  const running = []
  for (const known of processes) {
    const seen = await stateOf(known.pid)
    if (seen && seen.start === known.start && seen.state !== 'Z') running.push(known)
  }
  return running
}

// Waits until every one of `processes` has ended, at most `limitMs`; those still running then are killed and waited
// for as long again. Rejects naming those that outlived that too.
export async function allEnded(processes, limitMs) {
  const pause = () => new Promise((resolve) => setTimeout(resolve, 100))
  let deadline = Date.now() + limitMs
  let killed = false
  for (let left = await stillRunning(processes); left.length > 0; left = await stillRunning(left)) {
    if (Date.now() >= deadline) {
      if (killed) throw new Error(`processes still running after SIGKILL: ${left.map(({ pid }) => pid).join(', ')}`)
      for (const { pid } of left) {
        try {
          process.kill(pid, 'SIGKILL')
        } catch {
          // Gone meanwhile.
        }
      }
      killed = true
      deadline = Date.now() + limitMs
    }
    await pause()
  }
}
