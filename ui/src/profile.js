// The user's profile: name, date of birth and address, which the assistant may use to fill
// in applications and letters. Stored in profile.json as a JSON text.
import { explainError } from "./errors.js";
import { el, clear } from "./dom.js";
import { loadProfile, saveProfile } from "./storage.js";

const FIELDS = [
  { key: "fullName", label: "ФИО", placeholder: "Иванов Иван Иванович" },
  { key: "birthDate", label: "Дата рождения", placeholder: "ДД.ММ.ГГГГ" },
  { key: "address", label: "Адрес", placeholder: "Город, улица, дом, квартира" },
];

export function createProfileDialog() {
  const dialog = el("dialog", { class: "panel", "data-testid": "profile" });

  async function open() {
    clear(dialog).append(el("h2", {}, "Профиль"), el("p", {}, "Загрузка…"));
    dialog.showModal();
    let profile = { fullName: "", birthDate: "", address: "" };
    let problem = "";
    try {
      profile = await loadProfile();
    } catch (error) {
      problem = `Профиль не прочитан. ${explainError(error).text}`;
    }
    render(profile, problem);
  }

  function render(profile, problem) {
    const form = el("form", { method: "dialog" });
    for (const field of FIELDS)
      form.append(
        el(
          "label",
          { class: "field" },
          el("span", {}, field.label),
          el("input", { name: field.key, value: profile[field.key], placeholder: field.placeholder, autocomplete: "off" }),
        ),
      );
    const message = el("p", { class: "message" }, problem);
    const save = async (event) => {
      event.preventDefault();
      const data = new FormData(form);
      const next = Object.fromEntries(FIELDS.map((f) => [f.key, String(data.get(f.key) ?? "").trim()]));
      try {
        await saveProfile(next);
        dialog.close();
      } catch (error) {
        clear(message).append(`Не удалось сохранить. ${explainError(error).text}`);
      }
    };
    form.append(
      el("p", { class: "hint" }, "Данные хранятся только на этом компьютере и помогают помощнику составлять заявления."),
      message,
      el(
        "div",
        { class: "actions" },
        el("button", { type: "submit", onclick: save }, "Сохранить"),
        el("button", { type: "button", class: "secondary", onclick: () => dialog.close() }, "Отмена"),
      ),
    );
    clear(dialog).append(el("h2", {}, "Профиль"), form);
  }

  return { dialog, open };
}
