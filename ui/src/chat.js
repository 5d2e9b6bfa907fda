// The chat: messages of the current conversation, the input, and answers streamed from
// `generation-token` events until `generate` settles.
//
// One answer runs at a time. The core ends an answer at its next token once it is asked to
// stop, and clears a stop request whenever a new answer starts; pieces carry no answer id.
// So the page starts an answer only after the previous one has settled, shows a stop at once
// (freezing what the person saw), repeats the stop request when a piece still arrives, and
// ignores pieces that no running answer of this page asked for.
import { invoke, listen } from "./bridge.js";
import { el, clear } from "./dom.js";
import { explainError } from "./errors.js";
import { linkedText } from "./links.js";
import { renderMarkdown } from "./markdown.js";

export const ASSISTANTS = [
  { id: "default", label: "Общий помощник" },
  { id: "finance", label: "Личные финансы" },
  { id: "tax", label: "Налоги" },
  { id: "gov", label: "Госуслуги" },
];

const MAX_TOKENS = 1024;
const SAVE_EVERY_MS = 1000;
// A wait for the previous answer shorter than this goes unmentioned.
const NOTICEABLE_WAIT_MS = 400;

export function createChat({ conversations, status, notify }) {
  const list = el("div", { class: "messages", "data-testid": "messages", "aria-live": "polite" });
  const input = el("textarea", {
    rows: "3",
    placeholder: "Спросите о правах потребителя, налогах, госуслугах или личных финансах…",
    "aria-label": "Вопрос",
    "data-testid": "prompt",
  });
  const send = el("button", { type: "submit", "data-testid": "send" }, "Отправить");
  const stop = el("button", { type: "button", class: "stop", hidden: true, "data-testid": "stop" }, "Остановить");
  const hint = el("div", { class: "composer-hint", "data-testid": "composer-hint", hidden: true });
  const form = el(
    "form",
    { class: "composer" },
    el("div", { class: "composer-input" }, input, hint),
    el("div", { class: "composer-actions" }, stop, send),
  );
  const view = el("section", { class: "chat" }, list, form);

  // {conversation, answer, phase, waitShown}: phase is "waiting" (sent, the previous answer
  // still settling), "preparing" (asked for, no piece yet), "streaming" or "stopping".
  let active = null; // the answer whose `generate` is under way
  let queued = null; // the answer asked for while the active one still settles
  let lastSettled = Promise.resolve();
  let paused = Promise.resolve(); // a model change in progress holds new answers back
  let lastError = null; // {conversation, text, detail, longConversation}: shown until the next question
  let availability = status.availability();
  let saveTimer = 0;
  let lastSave = 0;
  let renderQueued = false;
  let nodes = new Map(); // message → its element, as last rendered

  function answerBody(message) {
    const body = el("div", { class: "text" });
    if (message.role === "assistant") body.append(renderMarkdown(message.content));
    else body.append(...linkedText(message.content, notify));
    return body;
  }

  function bubble(message) {
    const node = el("article", { class: `message ${message.role}`, "data-testid": `message-${message.role}` });
    const entry = [active, queued].find((e) => e && e.answer === message);
    const isRunning = Boolean(entry);
    if (entry && (entry.phase === "waiting" || entry.phase === "preparing") && !message.content) {
      node.classList.add("preparing");
      node.dataset.testid = "message-preparing";
      const text =
        entry.phase === "waiting" && entry.waitShown
          ? "Жду, пока завершится предыдущий ответ…"
          : "Готовлю ответ: ищу нужные сведения…";
      node.append(el("div", { class: "text" }, el("span", { class: "dots", "aria-hidden": "true" }), text));
      return node;
    }
    node.append(answerBody(message));
    if (message.stopped) node.append(el("div", { class: "note" }, message.content ? "Ответ остановлен." : "Остановлено до начала ответа."));
    else if (message.partial && !isRunning) node.append(el("div", { class: "note" }, "Ответ не был завершён."));
    else if (message.role === "assistant" && !isRunning && !message.content) node.append(el("div", { class: "note" }, "Ответ пуст."));
    return node;
  }

  function errorBubble(error) {
    const node = el(
      "article",
      { class: "message error", "data-testid": "message-error" },
      el("div", { class: "text" }, error.text),
    );
    if (error.longConversation)
      node.append(el("button", { type: "button", onclick: () => conversations.startNew() }, "Новый разговор"));
    if (error.detail) node.append(el("details", { class: "detail" }, el("summary", {}, "Подробности"), el("code", {}, error.detail)));
    return node;
  }

  function render() {
    renderQueued = false;
    const nearBottom = list.scrollHeight - list.scrollTop - list.clientHeight < 40;
    clear(list);
    const conversation = conversations.current();
    if (!conversation || conversation.messages.length === 0) {
      list.append(
        el(
          "div",
          { class: "welcome" },
          el("h2", {}, "Здравствуйте!"),
          el(
            "p",
            {},
            "Я помогу разобраться с возвратом товара, налоговыми вычетами, госуслугами, пособиями и семейным бюджетом. " +
              "Модель работает на вашем компьютере: вопросы никуда не отправляются.",
          ),
        ),
      );
    } else {
      nodes = new Map();
      for (const message of conversation.messages) {
        const node = bubble(message);
        nodes.set(message, node);
        list.append(node);
      }
    }
    if (lastError && lastError.conversation === conversation) list.append(errorBubble(lastError));
    if (nearBottom || active || queued) list.scrollTop = list.scrollHeight;
    updateControls();
  }

  // Pieces arrive faster than a page needs to paint them; only the growing answer is drawn
  // again, once a frame.
  function renderSoon() {
    if (renderQueued) return;
    renderQueued = true;
    requestAnimationFrame(() => {
      renderQueued = false;
      const message = active?.answer;
      const old = message && nodes.get(message);
      if (!old || !old.isConnected) return render();
      const nearBottom = list.scrollHeight - list.scrollTop - list.clientHeight < 40;
      const node = bubble(message);
      nodes.set(message, node);
      old.replaceWith(node);
      if (nearBottom) list.scrollTop = list.scrollHeight;
      updateControls();
    });
  }

  function saveSoon() {
    if (saveTimer) return;
    const wait = Math.max(0, SAVE_EVERY_MS - (Date.now() - lastSave));
    saveTimer = setTimeout(() => {
      saveTimer = 0;
      lastSave = Date.now();
      conversations.save();
    }, wait);
  }

  function saveNow() {
    clearTimeout(saveTimer);
    saveTimer = 0;
    lastSave = Date.now();
    return conversations.save();
  }

  function busy() {
    return queued !== null || (active !== null && active.phase !== "stopping");
  }

  function updateControls() {
    const canSend = availability.ready && !busy();
    send.disabled = !canSend;
    stop.hidden = !busy();
    send.hidden = busy();
    const reason = !availability.ready ? availability.reason : "";
    hint.hidden = !reason;
    hint.textContent = reason;
    input.setAttribute("aria-describedby", reason ? "composer-hint" : "");
  }

  status.onAvailability((value) => {
    availability = value;
    updateControls();
  });

  listen("generation-token", (token) => {
    if (typeof token !== "string") return;
    status.answerArrived();
    if (!active) return; // an answer this page did not ask for
    if (active.phase === "stopping") {
      invoke("cancel_generation").catch(() => {});
      return;
    }
    active.phase = "streaming";
    active.answer.content += token;
    renderSoon();
    saveSoon();
  });

  function historyBefore(conversation, answer) {
    return conversation.messages
      .slice(0, conversation.messages.indexOf(answer))
      .filter((m) => (m.role === "user" || m.role === "assistant") && m.content)
      .map(({ role, content }) => ({ role, content }));
  }

  async function run(entry) {
    const { conversation, answer } = entry;
    const waitTimer = setTimeout(() => {
      if (entry.phase !== "waiting") return;
      entry.waitShown = true;
      render();
    }, NOTICEABLE_WAIT_MS);
    await lastSettled;
    await paused;
    clearTimeout(waitTimer);
    if (queued === entry) queued = null;
    if (entry.phase === "stopping") return; // stopped while it waited: never started
    entry.phase = "preparing";
    active = entry;
    render();
    try {
      const text = await invoke("generate", {
        messages: historyBefore(conversation, answer),
        maxTokens: MAX_TOKENS,
        assistantId: conversation.assistantId,
      });
      // A stopped answer keeps what the person saw when they stopped it.
      if (!answer.stopped && typeof text === "string") answer.content = text;
    } catch (error) {
      if (!answer.stopped) {
        // An answer that never came is not kept as part of the talk; the error is shown instead.
        if (!answer.content) conversation.messages.splice(conversation.messages.indexOf(answer), 1);
        lastError = { conversation, ...explainError(error) };
      }
    }
  }

  function ask(question) {
    const conversation = conversations.currentOrNew();
    lastError = null;
    conversation.messages.push({ role: "user", content: question });
    const answer = { role: "assistant", content: "", partial: true };
    conversation.messages.push(answer);
    conversations.touch(conversation, question);
    const entry = { conversation, answer, phase: "waiting", waitShown: false };
    queued = entry;
    saveNow();
    render();
    lastSettled = run(entry).finally(() => {
      delete answer.partial;
      if (active === entry) active = null;
      if (queued === entry) queued = null;
      saveNow();
      render();
    });
  }

  function stopEntry(entry) {
    const started = entry.phase !== "waiting";
    entry.phase = "stopping";
    entry.answer.stopped = true;
    if (started) invoke("cancel_generation").catch((error) => notify(explainError(error).text));
  }

  // Stops what runs or waits, at once as the person sees it; the core's answer settles later.
  function requestStop() {
    if (queued && queued.phase !== "stopping") stopEntry(queued);
    else if (active && active.phase !== "stopping") stopEntry(active);
    else return;
    render();
    saveNow();
  }

  // Runs `change` (a reload or an update of the model) with no answer running: stops the one
  // that runs, waits until it has settled, and holds new questions back until the change is done.
  async function whileIdle(change) {
    let release;
    const previous = paused;
    paused = new Promise((resolve) => (release = resolve));
    try {
      await previous;
      if (queued && queued.phase !== "stopping") stopEntry(queued);
      if (active && active.phase !== "stopping") stopEntry(active);
      render();
      await lastSettled;
      return await change();
    } finally {
      release();
    }
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const question = input.value.trim();
    if (!question || send.disabled) return;
    input.value = "";
    ask(question);
    input.focus();
  });
  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      form.requestSubmit();
    }
  });
  stop.addEventListener("click", () => {
    requestStop();
    input.focus();
  });

  return { view, render, whileIdle, isBusy: busy, focus: () => input.focus() };
}
