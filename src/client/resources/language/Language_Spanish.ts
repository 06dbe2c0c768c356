<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Configuración de patrulla</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Preajuste</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Nombre del preajuste</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Tiempo de patrulla</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Velocidad de patrulla</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Salir</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>开启语音对讲</source>
        <translation>Iniciar intercomunicación de voz</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Detener intercomunicación de voz</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Error al iniciar la intercomunicación de voz</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproducir audio de la cámara</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Detener audio de la cámara</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Vídeo</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD del canal</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD de hora</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproducir audio de la cámara</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Detener audio de la cámara</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Preajuste</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Patrulla</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Patrón</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Contraer</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>Canal</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expandir</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Enfoque</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>Iris</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>Velocidad PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>Control PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Patrulla</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>N.º</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Nombre de la patrulla</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Establecer</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Llamar</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>La configuración de patrulla está vacía; ¡añada primero los preajustes!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Preajuste</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Nombre del preajuste</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Establecer</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Llamar</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Borrar</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>El número del preajuste no puede estar vacío</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>El nombre del preajuste no puede estar vacío</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Patrón</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>N.º</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Llamar</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Nombre del patrón</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Detener grabación</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Iniciar grabación</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Flujo</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Matrícula</translation>
    </message>
</context>
<context>
    <name>TileWall</name>
    <message>
        <source>抓图成功</source>
        <translation>Captura realizada</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Error de captura</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Cancelar ampliación</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Control PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Mostrar reglas y resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ocultar reglas y resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Capturar</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Iniciar intercomunicación de voz</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Detener intercomunicación de voz</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproducir audio de la cámara</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Detener audio de la cámara</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Disuasión con un clic</translation>
    </message>
</context>
</TS>
